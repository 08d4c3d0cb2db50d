<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>NlFunctionBar</name>
    <message>
        <source>标记点扫描</source>
        <translation>Marker</translation>
    </message>
    <message>
        <source>标记点扫描提示</source>
        <translation>Scans with markers stuck on or around the object; suited to large objects and high accuracy.</translation>
    </message>
    <message>
        <source>特征扫描</source>
        <translation>Feature</translation>
    </message>
    <message>
        <source>特征扫描提示</source>
        <translation>Scans by the object's own shape and texture, without markers; suited to objects rich in features.</translation>
    </message>
    <message>
        <source>全局标记点库</source>
        <translation>Global Markers</translation>
    </message>
    <message>
        <source>可查看现有的全局标记点文件；新建、导入、导出全局标记点或基于某个全局标记点文件扫描点云</source>
        <translation>View the existing global marker files; create, import and export global markers, or scan point clouds based on a global marker file</translation>
    </message>
    <message>
        <source>一键处理</source>
        <translation>Quick Edit</translation>
    </message>
    <message>
        <source>一键处理tooltip</source>
        <translation>Fuses, cleans, meshes and simplifies the scan data in one step with the usual settings.</translation>
    </message>
    <message>
        <source>点云融合</source>
        <translation>Fusion</translation>
    </message>
    <message>
        <source>原始扫描数据为物体外观表面的三维点数据集合，需要融合为点云才能进行后续处理操作</source>
        <translation>The raw scan data is a set of 3D points on the object's surface; fuse it into a point cloud before further processing</translation>
    </message>
    <message>
        <source>孤立项</source>
        <translation>Isolated</translation>
    </message>
    <message>
        <source>点云孤立项</source>
        <translation>Point Cloud Isolated Items</translation>
    </message>
    <message>
        <source>用来检测点云数据中的孤立点（孤立点通常指与周围点没有足够接近或连接关系的点)。应用此功能，可以移除检测到的孤立点云。</source>
        <translation>Detects isolated points in the point cloud (points not close to or connected with the points around them). Apply it to remove the isolated points found.</translation>
    </message>
    <message>
        <source>重叠检测 1</source>
        <translation>Overlap</translation>
    </message>
    <message>
        <source>点云重叠检测</source>
        <translation>Point Cloud Overlap Detection</translation>
    </message>
    <message>
        <source>用来检测并移除模型上重叠的点云数据，帮助确定有效的点云区域和边界。可多次使用该功能简化点云数据。</source>
        <translation>Detects and removes overlapping point cloud data on the model, which helps to find the valid regions and boundaries. Can be applied several times to simplify the point cloud.</translation>
    </message>
    <message>
        <source>平滑</source>
        <translation>Smooth</translation>
    </message>
    <message>
        <source>点云平滑</source>
        <translation>Point Cloud Smoothing</translation>
    </message>
    <message>
        <source>用来去除模型局部的噪声和毛刺，使其更加光滑</source>
        <translation>Removes local noise and spikes from the model to make it smoother</translation>
    </message>
    <message>
        <source>简化</source>
        <translation>Simplify</translation>
    </message>
    <message>
        <source>点云简化1</source>
        <translation>Point Cloud Simplification</translation>
    </message>
    <message>
        <source>用来减少模型数据量和复杂性，提高模型的处理速度和渲染效果。</source>
        <translation>Reduces the model's data size and complexity to speed up processing and rendering.</translation>
    </message>
    <message>
        <source>构网</source>
        <translation>Mesh</translation>
    </message>
    <message>
        <source>将点云模型数据转换为三角形网格模型的过程</source>
        <translation>Converts the point cloud model into a triangle mesh model</translation>
    </message>
    <message>
        <source>网格孤立项</source>
        <translation>Mesh Isolated Items</translation>
    </message>
    <message>
        <source>用来检测和移除网格模型中的孤立面片</source>
        <translation>Detects and removes isolated faces in the mesh model</translation>
    </message>
    <message>
        <source>手动补洞</source>
        <translation>Fill Holes</translation>
    </message>
    <message>
        <source>可检测模型表面的所有孔洞，选择孔洞后以曲面或者平面进行填补</source>
        <translation>Detects all holes in the model surface; fill the selected holes with a curved or a flat patch</translation>
    </message>
    <message>
        <source>网格平滑</source>
        <translation>Mesh Smoothing</translation>
    </message>
    <message>
        <source>指的是对网格进行智能平滑降噪</source>
        <translation>Smooths the mesh and reduces its noise intelligently</translation>
    </message>
    <message>
        <source>锐化</source>
        <translation>Sharpen</translation>
    </message>
    <message>
        <source>锐化处理可以实现网格细节的增强。系数值越大网格细节增强越明显，计算时间也会增加。</source>
        <translation>Sharpening enhances the mesh details. The larger the factor, the stronger the enhancement and the longer the computation.</translation>
    </message>
    <message>
        <source>网格简化2</source>
        <translation>Mesh Simplification</translation>
    </message>
    <message>
        <source>用来减少网格数据的大小，降低存储和传输的成本。</source>
        <translation>Reduces the size of the mesh data to lower the cost of storage and transfer.</translation>
    </message>
    <message>
        <source>纹理贴图</source>
        <translation>Texture</translation>
    </message>
    <message>
        <source>指的是对处理后的网格模型再次贴上扫描仪所拍摄的RGB图片，使得模型颜色更加真实</source>
        <translation>Maps the RGB pictures taken by the scanner onto the processed mesh model so that its colours look real</translation>
    </message>
    <message>
        <source>需要彩色扫描的网格模型：在扫描面板选择“转台自动扫描”模式，打开“彩色扫描”后扫描，再将扫描构网。</source>
        <translation>Needs a meshed colour scan: in the scan panel choose the pattern "Automatic Turntable Scan", switch "Colour Scan" on, scan, then mesh the scan.</translation>
    </message>
    <message>
        <source>合并模型</source>
        <translation>Merge</translation>
    </message>
    <message>
        <source>模型合并能够把多次扫描的同一个物体的点云数据合并成一个完整的三维模型。适合大物体的扫描和处理。使用该功能，必须将扫描文件处理为融合的点云模型。</source>
        <translation>Merging combines the point cloud data of several scans of the same object into one complete 3D model. Suited to scanning and processing large objects. The scans must first be fused into point cloud models.</translation>
    </message>
    <message>
        <source>导出模型</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>用来导出点云、网格、贴图模型，支持ply/stl/obj等格式</source>
        <translation>Exports point cloud, mesh and textured models in formats such as ply, stl and obj</translation>
    </message>
    <message>
        <source>在Nalo Design中，将3D扫描数据转化为CAD模型</source>
        <translation>Turn 3D scan data into CAD models in Nalo Design</translation>
    </message>
    <message>
        <source>点云编辑</source>
        <translation>Point Cloud</translation>
    </message>
    <message>
        <source>网格</source>
        <translation>Mesh</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Collapse</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>Expand</translation>
    </message>
    <message>
        <source>扫描</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>全部模型</source>
        <translation>All Models</translation>
    </message>
    <message>
        <source>点云模型</source>
        <translation>Point Cloud Model</translation>
    </message>
    <message>
        <source>网格模型</source>
        <translation>Mesh Model</translation>
    </message>
    <message>
        <source>贴图模型</source>
        <translation>Textured Model</translation>
    </message>
</context>
<context>
    <name>NlStatusBar</name>
    <message>
        <source>扫描仪连接中</source>
        <translation>Scanner connecting</translation>
    </message>
    <message>
        <source>连接方式</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>未找到可用扫描仪...</source>
        <translation>No usable scanner found...</translation>
    </message>
    <message>
        <source>GPU加速</source>
        <translation>GPU acceleration</translation>
    </message>
    <message>
        <source>CPU加速</source>
        <translation>CPU acceleration</translation>
    </message>
</context>
<context>
    <name>NlDockWidget</name>
    <message>
        <source>收起</source>
        <translation>Collapse</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>Expand</translation>
    </message>
</context>
</TS>
