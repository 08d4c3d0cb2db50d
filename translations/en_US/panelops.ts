<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ProjectPanelOps</name>
    <message>
        <source>删除后该模型的数据将从工程中移除且无法恢复，确定删除吗？</source>
        <translation>Deleting removes this model's data from the project and cannot be undone. Delete it?</translation>
    </message>
    <message>
        <source>删除后选中的%1个模型的数据将从工程中移除且无法恢复，确定删除吗？</source>
        <translation>Deleting removes the data of the %1 selected models from the project and cannot be undone. Delete them?</translation>
    </message>
    <message>
        <source>删除模型</source>
        <translation>Delete Model</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>本模型参与模型合并，删除本模型后将会影响合并模型的贴图效果</source>
        <translation>This model took part in a model merge; deleting it will affect the texture of the merged model</translation>
    </message>
    <message>
        <source>仍要删除</source>
        <translation>Delete Anyway</translation>
    </message>
    <message>
        <source>无法进行继续扫描</source>
        <translation>Cannot Continue Scanning</translation>
    </message>
    <message>
        <source>请检查是否更换了三维扫描仪或对三维扫描仪进行了校准操作</source>
        <translation>Please check whether the 3D scanner was replaced or calibrated</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>扫描仪未连接</source>
        <translation>Scanner Not Connected</translation>
    </message>
    <message>
        <source>请先连接该工程使用的扫描仪，连接后可继续扫描</source>
        <translation>Please connect the scanner used by this project first; then the scan can be continued</translation>
    </message>
    <message>
        <source>撤销所有编辑</source>
        <translation>Undo All Edits</translation>
    </message>
    <message>
        <source>撤销后将清除所有的网格、点云、贴图编辑，并删除已获得的点云模型、网格模型、贴图模型，并将模型变为初始状态。</source>
        <translation>Undoing clears all mesh, point cloud and texture edits, deletes the point cloud, mesh and textured models obtained, and returns the model to its initial state.</translation>
    </message>
</context>
</TS>
